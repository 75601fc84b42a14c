#!/bin/sh
# Writes the image fixtures into the folder named as the argument, with ImageMagick, and beside
# each image ImageMagick's own reading of its pixels (<file>.txt, "txt:" format, 8 bits).
set -e
cd "$1"
convert -size 6x4 xc:none -fill 'rgba(255,0,0,1)' -draw 'point 1,1' \
    -fill 'rgba(0,0,255,0.5)' -draw 'point 4,2' PNG32:rgba.png
convert -size 16x8 gradient:red-blue -quality 95 photo.jpg
convert -size 5x5 xc:green -fill yellow -draw 'point 2,2' anim.gif
convert -size 7x5 xc:'#123456' -fill '#abcdef' -draw 'point 3,2' -type TrueColor BMP3:bmp24.bmp
convert -size 20x20 xc:gray +noise Random -colors 64 -type Palette -compress None BMP3:bmp8.bmp
convert -size 20x20 xc:gray +noise Random -colors 64 -type Palette BMP3:rle8.bmp
convert -size 7x5 xc:'#123456' -fill '#abcdef' -draw 'point 3,2' -type Bilevel BMP3:bmp1.bmp
convert -size 7x5 xc:'rgba(18,52,86,1)' -fill 'rgba(171,205,239,1)' -draw 'point 3,2' \
    -type TrueColorAlpha BMP:bmp32.bmp
convert -size 5x10 xc:red -size 5x10 xc:blue +append -type TrueColor BMP3:halves.bmp
convert halves.bmp PNG24:halves.png
convert -size 4x4 xc:magenta -fill white -draw 'point 1,2' -type TrueColor BMP3:magenta.bmp
head -c 60 bmp24.bmp > truncated.bmp
for f in rgba.png photo.jpg anim.gif bmp24.bmp bmp8.bmp bmp1.bmp bmp32.bmp halves.bmp; do
    convert "$f" -depth 8 txt:- > "$f.txt"
done
