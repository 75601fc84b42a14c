// The voice decoder interface of the recorders' audio frames.
//
// A frame is a 4-byte header followed by codewords:
//   byte 0  reserved
//   byte 1  0x01 for a normal audio frame
//   byte 2  length of the codewords that follow, in 16-bit words
//   byte 3  frame counter
// The mode given to HI_VOICE_DecReset names the codec of the codewords. Output is 16-bit signed
// mono PCM at 8000 samples per second.
#pragma once

#include <platform/types.h>

// Size of the state block a caller keeps for one stream of frames.
#define HI_VOICE_STATE_BYTES 128

// Codec modes.
#define HI_VOICE_MODE_G711A 1
#define HI_VOICE_MODE_G711U 2
#define HI_VOICE_MODE_DVI4 3    // IMA ADPCM, RTP DVI4 block: predictor, index, 4-bit codes
#define HI_VOICE_MODE_G726_16 4 // G.726 16 kbit/s, RTP packing (first codeword in the low bits)
#define HI_VOICE_MODE_G726_24 5
#define HI_VOICE_MODE_G726_32 6
#define HI_VOICE_MODE_G726_40 7

// Frame header values.
#define HI_VOICE_HEADER_BYTES 4
#define HI_VOICE_FRAME_NORMAL 0x01

// Most samples one frame can decode to (255 words of 2-bit codewords).
#define HI_VOICE_MAX_SAMPLES 2040

// Results.
#define HI_VOICE_OK 0
#define HI_VOICE_ERR_ARG (-1)    // null pointer, unknown mode
#define HI_VOICE_ERR_STATE (-2)  // the state block was not prepared by HI_VOICE_DecReset
#define HI_VOICE_ERR_HEADER (-3) // not a normal frame, or the length does not match the header
#define HI_VOICE_ERR_LENGTH (-4) // codewords beyond the frame's buffer

// Prepares `state` (HI_VOICE_STATE_BYTES bytes) for a stream of frames of codec `mode`.
int HI_VOICE_DecReset(void* state, int mode);

// Decodes one frame. On entry *length holds the frame's length value (header byte 2); on
// return it holds the number of samples written to pcm (at most HI_VOICE_MAX_SAMPLES). The
// frame must hold HI_VOICE_HEADER_BYTES + 2 * length bytes.
int HI_VOICE_DecodeFrame(void* state, const BYTE* frame, SHORT* pcm, SHORT* length);

namespace plat {

// The same with the sizes of both buffers checked: frameBytes is how many bytes `frame` holds,
// pcmCapacity how many samples `pcm` takes. A frame whose codewords run past frameBytes, or
// whose samples would not fit, is refused with HI_VOICE_ERR_LENGTH and nothing is decoded.
int VoiceDecodeFrame(void* state, const BYTE* frame, size_t frameBytes, SHORT* pcm,
                     size_t pcmCapacity, SHORT* length);

// Samples `words` 16-bit words of codewords decode to in `mode` (0 for an unknown mode).
size_t VoiceSamplesForWords(int mode, unsigned words);

} // namespace plat
