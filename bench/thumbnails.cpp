// Thumbnail decoding, for timing by bench/thumbnails.sh:
//   kelo-bench-thumbnails make WIDTH HEIGHT OUT.jpg   a photo-like baseline JPEG, made row by row
//   kelo-bench-thumbnails thumbs FILE...              each file to its 120 x 70 thumbnail
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "picture/picture.h"

namespace {

int Make(int width, int height, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    unsigned noise = 12345;
    while (info.next_scanline < info.image_height) {
        const double y = info.next_scanline;
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245 + 12345;
            const int grain = static_cast<int>((noise >> 16) % 24);
            row[x * 3] =
                static_cast<JSAMPLE>(128 + 100 * std::sin(x / 97.0 + y / 211.0) / 1.2 + grain / 2);
            row[x * 3 + 1] = static_cast<JSAMPLE>(128 + 90 * std::cos(y / 53.0) + grain / 3);
            row[x * 3 + 2] = static_cast<JSAMPLE>((x + static_cast<int>(y)) / 8 % 200 + grain);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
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
