// The stb libraries' implementations for the WebAssembly build (the desktop links Debian's
// libstb, which holds them).
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_vorbis.h>
