# Run by `cmake --install`: writes the menu entry with the full path of the installed program,
# which is not on the PATH, for the prefix of this install.
if(IS_ABSOLUTE "${VANT_PROGRAM_DIR}")
    set(program "${VANT_PROGRAM_DIR}/vant")
else()
    set(program "${CMAKE_INSTALL_PREFIX}/${VANT_PROGRAM_DIR}/vant")
endif()

# Exec takes the path quoted, with the characters that quoting reserves escaped; both keys then
# take the value-string escape of the backslash, and Exec doubles its percent signs.
set(exec "${program}")
foreach(reserved [[\]] [["]] [[`]] [[$]])
    string(REPLACE "${reserved}" "\\${reserved}" exec "${exec}")
endforeach()
set(exec "\"${exec}\"")
string(REPLACE [[\]] [[\\]] VANT_EXEC "${exec}")
string(REPLACE "%" "%%" VANT_EXEC "${VANT_EXEC}")
string(REPLACE [[\]] [[\\]] VANT_TRY_EXEC "${program}")

# One file for each destination, so that two installs from one build do not share it.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${VANT_GENERATED_DIR}/${destination}/org.example.vant.desktop")
configure_file("${VANT_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${VANT_DESKTOP_DIR}" TYPE FILE FILES "${entry}")
