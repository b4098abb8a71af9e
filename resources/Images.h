#pragma once

// The pictures built into the program, as the bytes of their PNG files (resources/images).

#include <cstddef>

struct ImageIntegree {
  const unsigned char* octets;
  std::size_t taille;
};

// The program's own picture, shown by the about box.
extern const ImageIntegree ImageProgramme;
// The target that files are dropped on in the isolated-restore dialog.
extern const ImageIntegree ImageCible;
