# The Debian package (`cpack -G DEB`, run by scripts/package): one package `tarnwick` with every program the install
# rules put in place. Its library dependencies are worked out by dpkg-shlibdeps from the programs themselves.
set(TARNWICK_PACKAGE_MAINTAINER "The Tarnwick developers <maintainers@tarnwick.app>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time tracker and invoicing tool for freelancers")
# Wrapped by hand: the package tools show the lines as they stand, and Debian asks for at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Tarnwick records the time spent on jobs and turns it into invoices and"
    "reports. Jobs are kept as a tree in folders; each job holds its tasks, an"
    "hourly rate, invoice data and the client's address. One timer runs at a"
    "time, keeps counting across a sleep of the computer and offers to subtract"
    "the time the user was away."
    ""
    "Invoices are printed or saved as PDF; text, CSV and XML reports can go"
    "straight into a new mail. Jobs and groups are archived to files and"
    "imported again."
    ""
    "The package also holds tarnwick-report, which prints those reports for"
    "scripts, and Brevette, a two-minute countdown.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs load while they run rather than link, so that no library list can show it: the Wayland platform
# plugin, the TIFF reader for the invoice logo, and xdg-email for the mail command. Each program works without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-image-formats-plugins, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
