# Include roots, one per module of src/, so that a target sees only the modules it may use.
#
# Every root is a folder of the build tree holding one link, <root>/<module> -> src/<module>, so
# that `#include "platform/scene.hpp"` works through it while `#include "engine/..."` finds nothing
# unless the engine's root is on the path too. The game and the platform contract get the
# platform root only; the engine gets its own root and the platform's; the programs (app, tests,
# tools, benchmarks) link what they use and so see those roots.
set(VELMORA_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include_roots)

# velmora_module_root(target visibility module): makes src/<module> includable as "<module>/..."
# for target (and, with PUBLIC or INTERFACE, for whatever links it).
function(velmora_module_root target visibility module)
  set(root ${VELMORA_INCLUDE_ROOTS}/${module})
  file(MAKE_DIRECTORY ${root})
  # Made again at every configure, so a moved source tree never leaves a stale link.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${module} ${root}/${module} SYMBOLIC)
  target_include_directories(${target} ${visibility} ${root})
endfunction()

# Library headers that sit in the compiler's default search folders, where a missing include root
# cannot hide them. Game and platform code compile with a root that shadows each of them with a
# header that stops the build; any other library include fails to be found, and the include
# checker (tests/boundaries) catches what neither does.
set(VELMORA_SHADOWED_LIBRARY_HEADERS
  nlohmann/json.hpp nlohmann/json_fwd.hpp
  glm/glm.hpp glm/vec2.hpp glm/vec3.hpp glm/vec4.hpp glm/mat4x4.hpp glm/gtc/quaternion.hpp
  glm/gtc/matrix_transform.hpp glm/gtc/type_ptr.hpp glm/gtx/quaternion.hpp
  sqlite3.h curl/curl.h openssl/evp.h AL/al.h AL/alc.h sndfile.h epoxy/gl.h
  CLI/CLI.hpp gtest/gtest.h gmock/gmock.h benchmark/benchmark.h httplib.h
  stb/stb_image.h stb/stb_image_write.h)
set(VELMORA_NO_LIBRARIES_ROOT ${PROJECT_BINARY_DIR}/include_roots/no_libraries)
foreach(header ${VELMORA_SHADOWED_LIBRARY_HEADERS})
  file(CONFIGURE OUTPUT ${VELMORA_NO_LIBRARIES_ROOT}/${header} CONTENT
"#error \"${header}: game and platform code include only platform/ headers and the C++ standard library\"
")
endforeach()

# velmora_without_libraries(target): target's own sources find the library headers above shadowed.
function(velmora_without_libraries target)
  target_include_directories(${target} BEFORE PRIVATE ${VELMORA_NO_LIBRARIES_ROOT})
endfunction()
