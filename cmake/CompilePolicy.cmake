# One INTERFACE target carries the compile policy of every target of ours.
add_library(quillon_policy INTERFACE)
target_compile_features(quillon_policy INTERFACE cxx_std_17)
target_compile_options(quillon_policy INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Wno-missing-field-initializers>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
target_compile_definitions(quillon_policy INTERFACE
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH)
if(QUILLON_WERROR)
  target_compile_options(quillon_policy INTERFACE -Werror)
endif()
# AddressSanitizer and UndefinedBehaviorSanitizer on all of our code; the first undefined
# behaviour ends the program, so a test cannot pass over it. The fuzz configuration also
# gives every library the coverage feedback libFuzzer steers by.
if(QUILLON_SANITIZE OR QUILLON_FUZZ)
  if(QUILLON_TSAN)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  set(quillon_sanitizers address,undefined)
  if(QUILLON_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "QUILLON_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    set(quillon_coverage ,fuzzer-no-link)
  endif()
  target_compile_options(quillon_policy INTERFACE -fsanitize=${quillon_sanitizers}${quillon_coverage}
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(quillon_policy INTERFACE -fsanitize=${quillon_sanitizers})
endif()
if(QUILLON_TSAN)
  target_compile_options(quillon_policy INTERFACE -fsanitize=thread -g -O1)
  target_link_options(quillon_policy INTERFACE -fsanitize=thread)
endif()

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

# quillon_core_library(name SOURCES ... LIBS ...): one GUI-free static library of a subsystem.
# Core libraries may use Qt Core and Network only; a widget include then fails to build.
function(quillon_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC quillon_policy Qt6::Core ${ARG_LIBS})
endfunction()

# quillon_gui_library(name SOURCES ... LIBS ...): widgets of a subsystem.
function(quillon_gui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC quillon_policy Qt6::Widgets ${ARG_LIBS})
endfunction()
