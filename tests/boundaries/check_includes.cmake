# The include boundaries of the source tree, checked by reading every #include line:
#   - game code (src/game) includes only "game/..." and "platform/..." headers and the C++
#     standard library; the platform contract (src/platform) only "platform/..." and the standard
#     library;
#   - the engine (src/engine) never includes the game or the program ("game/...", "app/...");
#   - the highscore service (server/) includes nothing of the game's tree ("platform/",
#     "engine/", "game/", "app/"): what it shares with the engine lives in src/common, which
#     itself includes none of them;
#   - no include in src/ or server/ climbs out of its folder with "..".
# Usage: cmake -DROOT=<source tree> -P check_includes.cmake   (exit status 1 on any violation,
# one line per violation naming the file and the include).

if(NOT ROOT)
  message(FATAL_ERROR "check_includes.cmake: pass -DROOT=<source tree>")
endif()

set(standard_headers
  algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts
  condition_variable coroutine deque exception execution expected filesystem format forward_list
  fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
  limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
  random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
  tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
  # The coroutine header of standard libraries older than C++20's (the WebAssembly toolchain's).
  experimental/coroutine)

set(violations "")

# check(<folder> <rule name> <quoted prefixes allowed (or ANY)> <quoted prefixes refused>
#       <standard library only: ON/OFF>)
function(check folder rule allowed refused standard_only)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.inl)
  foreach(file ${files})
    file(RELATIVE_PATH shown ${ROOT} ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(kind "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      set(shown_include "<${header}>")
      if(kind STREQUAL "\"")
        set(shown_include "\"${header}\"")
      endif()
      set(bad "")
      if(header MATCHES "(^|/)\\.\\.(/|$)")
        set(bad "climbs out of its folder with ..")
      endif()
      foreach(prefix ${refused})
        if(header MATCHES "^${prefix}/")
          set(bad "${rule}")
        endif()
      endforeach()
      if(kind STREQUAL "\"" AND NOT allowed STREQUAL "ANY" AND NOT bad)
        set(ok OFF)
        foreach(prefix ${allowed})
          if(header MATCHES "^${prefix}/")
            set(ok ON)
          endif()
        endforeach()
        if(NOT ok)
          set(bad "${rule}")
        endif()
      endif()
      if(kind STREQUAL "<" AND standard_only AND NOT bad)
        list(FIND standard_headers "${header}" at)
        if(at EQUAL -1)
          set(bad "${rule}")
        endif()
      endif()
      if(bad)
        list(APPEND violations "${shown} includes ${shown_include}: ${bad}")
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

check(src/game
      "game code includes only game/ and platform/ headers and the C++ standard library"
      "game;platform" "" ON)
check(src/platform
      "the platform contract includes only platform/ headers and the C++ standard library"
      "platform" "" ON)
check(src/engine "the engine never includes the game or the program" ANY "game;app" OFF)
check(server "the highscore service shares nothing with the game's tree"
      ANY "platform;engine;game;app" OFF)
check(src/common "the shared utilities need no platform, engine or game"
      ANY "platform;engine;game;app" OFF)
check(src/app "the program includes modules by their roots" ANY "" OFF)

if(violations)
  list(LENGTH violations count)
  foreach(violation ${violations})
    message("include boundary: ${violation}")
  endforeach()
  message(FATAL_ERROR "${count} include(s) cross a module boundary (see tests/boundaries/check_includes.cmake)")
endif()
message("include boundaries hold")
