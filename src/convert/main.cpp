// The pavo-convert process: CEL pictures to PNG images and back.
#include "convert/convert_run.h"

int main(int argc, char** argv) {
  return pavo::RunConvert(argc, argv);
}
