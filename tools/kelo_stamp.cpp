// Records an executable's size in its image-size stamp; the build runs it after linking.
#include <iostream>

#include "bound/image_size.h"
#include "common/error.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kelo-stamp EXECUTABLE\n";
        return 2;
    }
    try {
        kelo::StampImageSize(argv[1]);
    } catch (const kelo::Error& error) {
        std::cerr << "kelo-stamp: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
