// Records an executable's size, and the site address it was built for, in its image-size stamp;
// the build runs it after linking.
#include <iostream>

#include "bound/image_size.h"
#include "common/error.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: kelo-stamp EXECUTABLE [SITE-ADDRESS]\n";
        return 2;
    }
    try {
        if (argc == 3) {
            auto file = kelo::platform::TFile::Open(argv[1], kelo::platform::TFile::TMode::Update);
            const std::string field = kelo::SiteField(argv[2]);
            file.WriteAt(kelo::SiteFieldOffset(file), field.data(), field.size());
        }
        kelo::StampImageSize(argv[1]);
    } catch (const kelo::Error& error) {
        std::cerr << "kelo-stamp: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
