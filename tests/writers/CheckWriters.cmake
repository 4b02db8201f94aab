cmake_minimum_required(VERSION 3.25)
# Fails when a production source writes a file by another way than the checked atomic
# writer (platform/AtomicFile): QSaveFile, a temporary file, a copy, a C or C++ stream
# opened for writing, a descriptor opened for writing, or a QFile opened to write.
#   cmake -DSOURCE_DIR=<tree> [-DFILES=<;-list of files instead of the tree>]
#         [-DLAYERS=<the tree's list of folders, tests/layers/layers.txt by default>]
#         -DALLOWED=<file of "path: reason" lines> -P CheckWriters.cmake
# The tree's folders are those its list of layers names (a folder the program is built from
# is one of them, or the layers check fails), but for the ones below.
set(patterns
  "QSaveFile"
  "QTemporaryFile"
  "QFile::copy|\\.copy\\([^)]*,"
  "fopen[ \t]*\\("
  "ofstream|fstream[ \t]"
  "O_WRONLY|O_RDWR|O_CREAT|O_TRUNC"
  "QIODevice::(WriteOnly|ReadWrite|Append)|QFile::(WriteOnly|ReadWrite|Append)")
# The build-time generators write the build's own files, never a user's.
set(not_program tools)
if(FILES)
  set(sources ${FILES})
else()
  if(NOT LAYERS)
    set(LAYERS "${SOURCE_DIR}/tests/layers/layers.txt")
  endif()
  if(NOT EXISTS "${LAYERS}")
    message(FATAL_ERROR "The list of the program's folders is missing: ${LAYERS}")
  endif()
  file(STRINGS "${LAYERS}" entries REGEX "^[A-Za-z_][^:]*:")
  set(dirs)
  foreach(entry ${entries})
    string(REGEX REPLACE "[:/].*$" "" dir "${entry}")
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(REMOVE_ITEM dirs ${not_program})
  if(NOT dirs)
    message(FATAL_ERROR "No folder of the program is named in ${LAYERS}")
  endif()
  set(sources)
  foreach(dir ${dirs})
    file(GLOB_RECURSE found ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
endif()
set(allowed)
if(ALLOWED AND EXISTS "${ALLOWED}")
  file(STRINGS "${ALLOWED}" lines REGEX "^[^#].*:")
  foreach(line ${lines})
    string(REGEX REPLACE ":.*$" "" path "${line}")
    list(APPEND allowed "${path}")
  endforeach()
endif()
set(failures)
foreach(src ${sources})
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${src}")
  # The writer itself.
  if(rel MATCHES "^platform/AtomicFile\\.(cpp|h)$" OR rel IN_LIST allowed)
    continue()
  endif()
  # Read whole and split at each newline, empty lines too, so that the numbers given are the
  # file's own; the characters that CMake's lists treat specially are held aside meanwhile.
  file(READ "${src}" text)
  string(REPLACE "[" "<lb>" text "${text}")
  string(REPLACE "]" "<rb>" text "${text}")
  string(REPLACE ";" "<sc>" text "${text}")
  string(REPLACE "\\" "<bs>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(n 0)
  foreach(held IN LISTS lines)
    math(EXPR n "${n} + 1")
    string(REPLACE "<lb>" "[" line "${held}")
    string(REPLACE "<rb>" "]" line "${line}")
    string(REPLACE "<sc>" ";" line "${line}")
    string(REPLACE "<bs>" "\\" line "${line}")
    # Comments do not write; an in-memory buffer and a device opening itself neither.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "[Bb]uffer[A-Za-z]*(\\.|->)open\\(|(^|[{;])[ \t]*open\\(QIODevice::|QBuffer")
      continue()
    endif()
    foreach(p ${patterns})
      if(code MATCHES "${p}")
        list(APPEND failures "${rel}:${n}: ${line}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Files written outside TAtomicFile (platform/AtomicFile):\n${text}")
endif()
message(STATUS "Every file is written through TAtomicFile.")
