# Installs the program with its desktop integration (freedesktop layout under the prefix) and
# describes the Debian package that `cpack -G DEB` builds from the same install rules.
include(GNUInstallDirs)
find_package(Qt6 REQUIRED COMPONENTS Core)

set(BRAKOVEL_HOMEPAGE "https://brakovel.org/" CACHE STRING "Homepage named by the package and the metainfo")
set(BRAKOVEL_SCREENSHOT_URL "https://brakovel.org/screenshot.png" CACHE STRING "Where docs/screenshot.png is published")
set(BRAKOVEL_MAINTAINER "The Brakovel developers <developers@brakovel.org>" CACHE STRING "Maintainer of the package")

set(package_id org.brakovel.Brakovel)
set(package_data ${PROJECT_SOURCE_DIR}/data)
set(package_docdir ${CMAKE_INSTALL_DATADIR}/doc/brakovel)
set(package_icon_sizes 16 24 32 48 64 128 256)
# The icon name the MIME database derives from application/x-brakovel-scene.
set(package_scene_icon application-x-brakovel-scene)

# The window shows the same icon as the desktop entry.
list(TRANSFORM package_icon_sizes REPLACE "(.+)" "${package_data}/icons/${package_id}-\\1.png"
     OUTPUT_VARIABLE package_icon_pngs)
target_compile_definitions(brakovel_qt PRIVATE BRAKOVEL_DESKTOP_ID="${package_id}")
qt_add_resources(brakovel_qt brakovel_icons PREFIX /icons BASE ${package_data}/icons FILES ${package_icon_pngs})

configure_file(${package_data}/${package_id}.metainfo.xml.in ${package_id}.metainfo.xml @ONLY)
configure_file(${package_data}/brakovel.6.in brakovel.6 @ONLY)
# Debian wants both compressed at the highest level and without a time stamp.
add_custom_command(OUTPUT brakovel.6.gz changelog.gz
  COMMAND gzip -9nkf brakovel.6
  COMMAND ${CMAKE_COMMAND} -E copy ${package_data}/debian/changelog changelog
  COMMAND gzip -9nf changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/brakovel.6 ${package_data}/debian/changelog VERBATIM)
add_custom_target(brakovel_docs ALL DEPENDS brakovel.6.gz changelog.gz)
# Part of the program's build, so that the install and cpack work after building the program alone.
add_dependencies(brakovel brakovel_docs)

# The examples, made with the program so that the install and cpack find them after run.sh.
set(package_examples_dir ${CMAKE_INSTALL_DATADIR}/brakovel/examples)
add_dependencies(brakovel brakovel_example_scenes)
# The program finds them relative to itself: installed, and where the build writes them.
# Both folders lie under the prefix, whichever it is.
file(RELATIVE_PATH package_examples_installed /${CMAKE_INSTALL_BINDIR} /${package_examples_dir})
file(RELATIVE_PATH package_examples_built ${PROJECT_BINARY_DIR} ${BRAKOVEL_EXAMPLES_DIR})
target_compile_definitions(brakovel PRIVATE BRAKOVEL_EXAMPLES_INSTALLED="${package_examples_installed}"
                                            BRAKOVEL_EXAMPLES_BUILT="${package_examples_built}")

install(TARGETS brakovel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${BRAKOVEL_EXAMPLE_FILES} DESTINATION ${package_examples_dir})
install(FILES ${package_data}/${package_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${package_data}/icons/${package_id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS package_icon_sizes)
  install(FILES ${package_data}/icons/${package_id}-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${package_id}.png)
endforeach()
# Scene files: their MIME type (by name and magic), its icon and the desktop entry's MimeType.
# No maintainer scripts: shared-mime-info, desktop-file-utils and hicolor-icon-theme update
# their caches from dpkg file triggers on these folders.
install(FILES ${package_data}/${package_id}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${package_id}.xml)
install(FILES ${package_data}/icons/${package_scene_icon}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
foreach(size IN LISTS package_icon_sizes)
  install(FILES ${package_data}/icons/${package_scene_icon}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes RENAME ${package_scene_icon}.png)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brakovel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The copyright file carries the whole MIT licence (LICENSE at the root).
install(FILES ${package_data}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${package_docdir})

set(CPACK_PACKAGE_NAME brakovel)
set(CPACK_PACKAGE_VENDOR "The Brakovel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sandbox for particle-and-spring structures")
set(CPACK_PACKAGE_DESCRIPTION "\
Draw particles of seven materials with six tools into a world view and\n\
watch the links between them act as springs, show their strain in colour\n\
and break past their material's tolerance. Explosives burn, detonate and\n\
scatter short-lived debris.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRAKOVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRAKOVEL_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own German texts for the dialogs (qtbase_de.qm); the linked libraries' packages are added.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
