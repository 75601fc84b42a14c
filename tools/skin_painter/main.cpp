// skin_painter: builds a skin archive from a folder of skin sources.
//
//   skin_painter --source <dir> --out <archive.zip> [--preview <dir>]
//
// Every file under <dir> goes into the archive at its relative path, except images.txt, whose
// lines name the images drawn into the archive (see README.md). --preview also writes the drawn
// images as files, for looking at them.
#include "Recipes.h"
#include "ZipWriter.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace {

using skin_painter::Params;

// An empty `preview` means that no preview files are written; the other two must be given.
struct Options {
    QString source;
    QString out;
    QString preview;
};

// Reads option and value pairs after the program name. A valid call therefore has an odd count,
// such as 5 for --source a --out b; a last option without its value makes the count even and is
// refused. A repeated option keeps its last value.
bool ParseArgs(const QStringList& args, Options& options) {
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--source")
            options.source = args[i + 1];
        else if (args[i] == "--out")
            options.out = args[i + 1];
        else if (args[i] == "--preview")
            options.preview = args[i + 1];
        else
            return false;
    }
    return args.size() % 2 == 1 && !options.source.isEmpty() && !options.out.isEmpty();
}

std::vector<uint8_t> Bytes(const QByteArray& data) {
    return std::vector<uint8_t>(data.begin(), data.end());
}

// The entry's suffix picks the format, so "a/Back.BMP" is written as bmp. Bitmaps are first
// converted to RGB32, which drops the alpha channel. Returns false when the image writer fails.
bool Encode(const QImage& image, const QString& entry, QByteArray& data) {
    QString format = QFileInfo(entry).suffix().toLower();
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLatin1());
    return writer.write(format == "bmp" ? image.convertToFormat(QImage::Format_RGB32) : image);
}

// Returns the exit code 1, so that main can report and leave in one statement.
int Fail(const QString& message) {
    std::fprintf(stderr, "skin_painter: %s\n", qPrintable(message));
    return 1;
}

} // namespace

// The archive is written only at the very end, so an error in a source or a table line returns
// before the output file is touched. Previews written up to that point stay.
int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    Options options;
    if (!ParseArgs(args, options))
        return Fail("usage: skin_painter --source <dir> --out <archive.zip> [--preview <dir>]");

    QDir source(QFileInfo(options.source).absoluteFilePath());
    if (!source.exists())
        return Fail("no folder " + options.source);
    skin_painter::ZipWriter zip;

    // The sources, in a stable order.
    QStringList files;
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << source.relativeFilePath(it.next());
    // Directory iteration has no guaranteed order; sorting keeps the entry order, and so the
    // archive, the same between runs.
    files.sort();
    for (const QString& name : files) {
        // Names are relative to the source folder, so only the top-level table is left out;
        // "sub/images.txt" is archived like other files.
        if (name == "images.txt")
            continue;
        QFile file(source.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return Fail("cannot read " + file.fileName());
        zip.Add(name.toStdString(), Bytes(file.readAll()));
    }

    // The table is optional: without it the archive holds just the source files.
    QFile table(source.filePath("images.txt"));
    if (table.exists()) {
        if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
            return Fail("cannot read " + table.fileName());
        int lineNumber = 0;
        static const QRegularExpression space("\\s+");
        while (!table.atEnd()) {
            // Counted before blank and comment lines are skipped, so that messages give the line's
            // real place in the file.
            ++lineNumber;
            QString line = QString::fromUtf8(table.readLine());
            // Without a '#', indexOf gives -1 and left(-1) keeps the whole line. A '#' starts a
            // comment anywhere, so a parameter value cannot contain one.
            line = line.left(line.indexOf('#')).trimmed();
            if (line.isEmpty())
                continue;
            auto where = [&](const QString& message) {
                return QString("%1:%2: %3").arg(table.fileName()).arg(lineNumber).arg(message);
            };
            QStringList tokens = line.split(space);
            // value(1) gives an empty string when the token is missing, so this is valid before
            // the token count is checked.
            QStringList size = tokens.value(1).split('x');
            if (tokens.size() < 3 || size.size() != 2)
                return Fail(where("expected <entry> <W>x<H> <recipe> [key=value ...]"));
            Params params;
            for (int i = 3; i < tokens.size(); ++i) {
                int eq = tokens[i].indexOf('=');
                // Refuses both a missing '=' (-1) and an empty key (0). Only the first '=' splits:
                // "a=b=c" gives key "a" and value "b=c". A repeated key keeps its last value.
                if (eq <= 0)
                    return Fail(where("expected key=value, got " + tokens[i]));
                params.insert(tokens[i].left(eq), tokens[i].mid(eq + 1));
            }
            QString error;
            // toInt gives 0 for text that is not a number, so a size like "ax5" reaches Paint as 0
            // by 5.
            QImage image = skin_painter::Paint(tokens[2], QSize(size[0].toInt(), size[1].toInt()),
                                               params, error);
            if (image.isNull())
                return Fail(where(error));
            QByteArray data;
            if (!Encode(image, tokens[0], data))
                return Fail(where("cannot encode " + tokens[0]));
            zip.Add(tokens[0].toStdString(), Bytes(data));
            // The preview gets the same encoded bytes as the archive. Entry names may contain
            // folders, so these are made first.
            if (!options.preview.isEmpty()) {
                QString path = QDir(options.preview).filePath(tokens[0]);
                QDir().mkpath(QFileInfo(path).path());
                QFile out(path);
                if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
                    return Fail("cannot write " + path);
            }
        }
    }

    // Write opens its temporary file beside the target and does not create folders.
    QDir().mkpath(QFileInfo(options.out).path());
    std::string error;
    if (!zip.Write(options.out.toStdString(), error))
        return Fail(QString::fromStdString(error));
    return 0;
}
