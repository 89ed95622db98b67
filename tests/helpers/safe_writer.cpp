// safe_writer FILE CONTENTS
// Saves the bytes of the file CONTENTS over FILE the way the program saves, so a test can
// kill it at any system call and look at what is left.
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>

#include "platform/SafeFile.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: safe_writer FILE CONTENTS\n");
        return 2;
    }
    const kv::safefile::ReadResult contents = kv::safefile::readRegular(QFile::decodeName(argv[2]));
    if (contents.status != kv::safefile::ReadStatus::Ok) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    if (const int error = kv::safefile::writeFile(QFile::decodeName(argv[1]), contents.bytes)) {
        std::fprintf(stderr, "write failed: %s\n", std::strerror(error));
        return 1;
    }
    return 0;
}
