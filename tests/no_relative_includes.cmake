# Fails when a file under FOLDER includes by a path with "..": such an include can reach a folder
# whose library the file does not link, around the include paths that vant_add_library sets.
# Run as: cmake -DFOLDER=<src> -P no_relative_includes.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false ${FOLDER}/*)
set(found "")
foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line IN LISTS lines)
        file(RELATIVE_PATH name ${FOLDER} ${file})
        string(APPEND found "\n  ${name}: ${line}")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "Includes by a relative path under ${FOLDER}:${found}")
endif()
