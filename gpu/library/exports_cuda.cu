// libvolmira.so: the exports over the CUDA backend (device_cuda.cu).
#include "gpu/library/exports.h"
