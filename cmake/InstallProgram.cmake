# install_program(TARGET LINK COMPONENT): installs the program TARGET as a real file into the
# programs' private folder, ${CMAKE_INSTALL_LIBEXECDIR}/staff-rating, and a relative link LINK to
# it into ${CMAKE_INSTALL_BINDIR}, both in the package COMPONENT.
#
# The programs stay together in one folder, as in the build tree: Zandrel looks for Report in its
# own folder (resolved through /proc/self/exe, so also when started through its link), and the
# station launcher looks for Pemberlo there.
set(STAFF_RATING_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/staff-rating)

function(install_program target link component)
    install(TARGETS ${target} RUNTIME DESTINATION ${STAFF_RATING_PROGRAM_DIR}
            COMPONENT ${component})

    # The link is made in the build tree and installed as a link; relative, so that it points
    # into the same installation wherever DESTDIR puts it.
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    file(RELATIVE_PATH relative ${CMAKE_INSTALL_FULL_BINDIR}
         ${CMAKE_INSTALL_FULL_LIBEXECDIR}/staff-rating/${output_name})
    set(link_file ${CMAKE_CURRENT_BINARY_DIR}/links/${link})
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/links)
    file(CREATE_LINK ${relative} ${link_file} SYMBOLIC)
    install(FILES ${link_file} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()

# install_manual_page(PAGE COMPONENT): installs the manual page PAGE (section 1, in this folder)
# compressed, as Debian wants it: the highest level, without name and time stamp.
function(install_manual_page page component)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${compressed}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page}
        COMMENT "Compressing the manual page ${page}")
    add_custom_target(${page}-manual ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
