// libvolmira_cpu.so: the exports over the CPU backend (device_cpu.cpp).
#include "gpu/library/exports.h"
