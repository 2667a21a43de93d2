# The idle-time backends' system libraries: libXss on X11 (required: X11 sessions are the common case), and
# libwayland-client with the ext-idle-notify-v1 protocol from wayland-protocols (optional: without them the Wayland
# backend is left out and Wayland sessions fall back to the desktop services on D-Bus).
#
# Included once from source/CMakeLists.txt; `tarnwick_add_idle_backends` adds the backends to each flavour's UI library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TarnwickXss REQUIRED IMPORTED_TARGET x11 xscrnsaver)

option(TARNWICK_WAYLAND_IDLE "Build the Wayland idle backend (needs wayland-client, wayland-scanner, wayland-protocols)"
       ON)

# Both are read again by the tests (another directory), hence cached.
set(TARNWICK_HAVE_WAYLAND_IDLE OFF CACHE INTERNAL "")
if(TARNWICK_WAYLAND_IDLE)
    pkg_check_modules(TarnwickWaylandClient IMPORTED_TARGET wayland-client)
    pkg_check_modules(TarnwickWaylandProtocols QUIET wayland-protocols)
    find_program(TARNWICK_WAYLAND_SCANNER wayland-scanner)
    if(TarnwickWaylandProtocols_FOUND)
        pkg_get_variable(tarnwick_wayland_protocols_dir wayland-protocols pkgdatadir)
    endif()
    set(TARNWICK_IDLE_NOTIFY_XML "${tarnwick_wayland_protocols_dir}/staging/ext-idle-notify/ext-idle-notify-v1.xml"
        CACHE INTERNAL "")
    if(TarnwickWaylandClient_FOUND AND TARNWICK_WAYLAND_SCANNER AND EXISTS "${TARNWICK_IDLE_NOTIFY_XML}")
        set(TARNWICK_HAVE_WAYLAND_IDLE ON CACHE INTERNAL "")
    else()
        message(WARNING "wayland-client, wayland-scanner or ext-idle-notify-v1.xml not found: "
                        "no Wayland idle backend (install libwayland-dev and wayland-protocols)")
    endif()
endif()

if(TARNWICK_HAVE_WAYLAND_IDLE)
    set(tarnwick_wayland_generated "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
    file(MAKE_DIRECTORY "${tarnwick_wayland_generated}")
    add_custom_command(
        OUTPUT "${tarnwick_wayland_generated}/ext-idle-notify-v1-client-protocol.h"
        COMMAND ${TARNWICK_WAYLAND_SCANNER} client-header "${TARNWICK_IDLE_NOTIFY_XML}"
                "${tarnwick_wayland_generated}/ext-idle-notify-v1-client-protocol.h"
        DEPENDS "${TARNWICK_IDLE_NOTIFY_XML}" VERBATIM)
    add_custom_command(
        OUTPUT "${tarnwick_wayland_generated}/ext-idle-notify-v1-protocol.c"
        COMMAND ${TARNWICK_WAYLAND_SCANNER} private-code "${TARNWICK_IDLE_NOTIFY_XML}"
                "${tarnwick_wayland_generated}/ext-idle-notify-v1-protocol.c"
        DEPENDS "${TARNWICK_IDLE_NOTIFY_XML}" VERBATIM)
    # The generated interface tables are C (as C++ their const definitions would lose external linkage).
    enable_language(C)
endif()

function(tarnwick_add_idle_backends ui)
    target_link_libraries(${ui} PRIVATE PkgConfig::TarnwickXss)
    if(TARNWICK_HAVE_WAYLAND_IDLE)
        # Each flavour compiles the generated files of the one rule above.
        target_sources(${ui} PRIVATE
            platform/VLWaylandIdleSource.h platform/VLWaylandIdleSource.cpp
            "${tarnwick_wayland_generated}/ext-idle-notify-v1-client-protocol.h"
            "${tarnwick_wayland_generated}/ext-idle-notify-v1-protocol.c")
        target_include_directories(${ui} PRIVATE "${tarnwick_wayland_generated}")
        target_compile_definitions(${ui} PRIVATE TARNWICK_HAVE_WAYLAND_IDLE=1)
        target_link_libraries(${ui} PRIVATE PkgConfig::TarnwickWaylandClient)
    endif()
endfunction()
