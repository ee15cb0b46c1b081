// Thumbnail decoding, for timing by bench/thumbnails.sh:
//   kelo-bench-thumbnails make WIDTH HEIGHT OUT.jpg   a photo-like baseline JPEG, made row by row
//   kelo-bench-thumbnails thumbs FILE...              each file to its 120 x 70 thumbnail
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/platform.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"

namespace {

class TFileSink : public kelo::TByteSink {
  public:
    explicit TFileSink(const std::string& path)
        : file_(kelo::platform::TFile::Open(path, kelo::platform::TFile::TMode::CreateReplace)) {}
    void Write(const std::uint8_t* bytes, std::size_t count) override { file_.Write(bytes, count); }

  private:
    kelo::platform::TFile file_;
};

/// A photo-like picture, made and written a row at a time: a 16000 x 16000 one would not fit
/// in memory whole.
int Make(int width, int height, const std::string& path) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    unsigned noise = 12345;
    const auto makeRow = [&](int rowNumber) {
        const double y = rowNumber;
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245 + 12345;
            const int grain = static_cast<int>((noise >> 16) % 24);
            row[x * 3] = static_cast<std::uint8_t>(
                128 + 100 * std::sin(x / 97.0 + y / 211.0) / 1.2 + grain / 2);
            row[x * 3 + 1] = static_cast<std::uint8_t>(128 + 90 * std::cos(y / 53.0) + grain / 3);
            row[x * 3 + 2] = static_cast<std::uint8_t>((x + rowNumber) / 8 % 200 + grain);
        }
        return row.data();
    };
    try {
        TFileSink out(path);
        kelo::WriteJpeg(width, height, makeRow, out, {.quality = 90});
    } catch (const kelo::Error& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 5) {
        return Make(std::stoi(argv[2]), std::stoi(argv[3]), argv[4]);
    }
    if (command == "thumbs" && argc > 2) {
        int failures = 0;
        for (int i = 2; i < argc; ++i) {
            const kelo::TPictureResult result = kelo::LoadThumbnail(argv[i]);
            if (!result.bitmap || result.problem) {
                std::cerr << argv[i] << ": " << result.problem.value_or("") << '\n';
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    }
    std::cerr << "usage: kelo-bench-thumbnails make WIDTH HEIGHT OUT.jpg\n"
                 "       kelo-bench-thumbnails thumbs FILE...\n";
    return 2;
}
