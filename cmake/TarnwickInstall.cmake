# Install rules: the programs, and what the desktop needs to list, start and show them, in the freedesktop layout
# under the prefix (desktop entries, the MIME package, hicolor icons, AppStream metainfo, manual pages).
#
# Included from the top-level CMakeLists.txt after every program's target exists. A program joins the install with
# `tarnwick_install_program`; the second build is installed exactly when its target `tarnwick-classic` exists.
include(GNUInstallDirs)

set(TARNWICK_ICON_SIZES 16 22 24 32 48 64 128 256)
set(tarnwick_generated "${CMAKE_BINARY_DIR}/install-files")

# Draws the fixed-size PNGs from the SVGs at build time (Qt's own SVG renderer, the one the programs use).
add_executable(tarnwick_render_icon "${PROJECT_SOURCE_DIR}/tools/render-icon/main.cpp")
target_link_libraries(tarnwick_render_icon PRIVATE Qt6::Gui Qt6::Svg tarnwick_flags)
set_target_properties(tarnwick_render_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/build-tools")

# An icon under the theme name `id` (the desktop entry's Icon=): the SVG as the scalable one, and a PNG of each size.
function(tarnwick_install_icon svg id)
    set(pngs)
    foreach(size IN LISTS TARNWICK_ICON_SIZES)
        set(folder "${tarnwick_generated}/icons/hicolor/${size}x${size}/apps")
        set(png "${folder}/${id}.png")
        # A leak report of the sanitizer build would fail the build over a tool that runs for a moment.
        add_custom_command(OUTPUT "${png}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
            COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                    $<TARGET_FILE:tarnwick_render_icon> "${svg}" "${png}" ${size}
            DEPENDS tarnwick_render_icon "${svg}"
            COMMENT "Drawing the ${size}x${size} icon ${id}.png" VERBATIM)
        list(APPEND pngs "${png}")
        install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
    endforeach()
    add_custom_target(${id}.icons ALL DEPENDS ${pngs})
    install(FILES "${svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${id}.svg")
endfunction()

# A file compressed as Debian wants it (gzip at maximum compression, without name or time stamp, so the same
# input always gives the same bytes), made at build time. The compressed file's path goes to `out_var`.
function(tarnwick_gzip_file input target out_var)
    add_custom_command(OUTPUT "${input}.gz"
        COMMAND gzip -9 -n -f -k "${input}"
        DEPENDS "${input}" VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${input}.gz")
    set(${out_var} "${input}.gz" PARENT_SCOPE)
endfunction()

# A manual page (section 1) from docs/man/NAME.1.in, with this build's version in its header.
function(tarnwick_install_man_page name)
    set(page "${tarnwick_generated}/man/${name}.1")
    configure_file("${PROJECT_SOURCE_DIR}/docs/man/${name}.1.in" "${page}" @ONLY)
    tarnwick_gzip_file("${page}" ${name}.man page_gz)
    install(FILES "${page_gz}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()

# A program in bin/, with its desktop entry (named after the desktop ID), AppStream metainfo and manual page where it
# has them.
function(tarnwick_install_program target)
    cmake_parse_arguments(ARG "" "DESKTOP;METAINFO" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    tarnwick_install_man_page(${target})
    if(ARG_DESKTOP)
        install(FILES "${ARG_DESKTOP}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    endif()
    if(ARG_METAINFO)
        install(FILES "${ARG_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
    endif()
endfunction()

tarnwick_install_program(tarnwick
    DESKTOP "${PROJECT_SOURCE_DIR}/resources/app.tarnwick.Tarnwick.desktop"
    METAINFO "${PROJECT_SOURCE_DIR}/resources/app.tarnwick.Tarnwick.metainfo.xml")
tarnwick_install_program(brevette
    DESKTOP "${PROJECT_SOURCE_DIR}/brevette/app.tarnwick.Brevette.desktop"
    METAINFO "${PROJECT_SOURCE_DIR}/brevette/app.tarnwick.Brevette.metainfo.xml")
tarnwick_install_program(tarnwick-report)

# The second build shares the first's icon, MIME type and data; it has a launcher of its own. Whether it is installed
# is cached for the checks of the installed tree and of the package (tests/packaging, scripts/package).
set(TARNWICK_INSTALL_CLASSIC OFF CACHE INTERNAL "")
if(TARGET tarnwick-classic)
    set(TARNWICK_INSTALL_CLASSIC ON CACHE INTERNAL "")
    tarnwick_install_program(tarnwick-classic
        DESKTOP "${PROJECT_SOURCE_DIR}/resources/app.tarnwick.TarnwickClassic.desktop")
endif()

tarnwick_install_icon("${PROJECT_SOURCE_DIR}/resources/images/tarnwick.svg" app.tarnwick.Tarnwick)
tarnwick_install_icon("${PROJECT_SOURCE_DIR}/brevette/brevette.svg" app.tarnwick.Brevette)

# The job archive's MIME type, named after the package's main desktop ID as shared-mime-info asks.
install(FILES "${PROJECT_SOURCE_DIR}/resources/tarnwick-mime.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME app.tarnwick.Tarnwick.xml)

# The rights notice and the release history, where a Debian system looks for a package's (share/doc/PACKAGE).
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tarnwick")
file(MAKE_DIRECTORY "${tarnwick_generated}/doc")
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog" "${tarnwick_generated}/doc/changelog" COPYONLY)
tarnwick_gzip_file("${tarnwick_generated}/doc/changelog" tarnwick.changelog changelog_gz)
install(FILES "${changelog_gz}" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tarnwick")
