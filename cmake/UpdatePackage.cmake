# The update package of this build (`cmake --build build --target
# update-package`): build/quillmar-parts-<version>-<os>-<arch>.tar.gz, a gzip
# tar of VERSION (this build's version and a newline) beside the two
# programs. The updater installs a package only when its VERSION is the
# release record's version, so the version is covered by the package's
# signature (minisign -S -m <package>).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(qm_package_arch x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(qm_package_arch aarch64)
else()
  set(qm_package_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(qm_package_dir ${CMAKE_BINARY_DIR}/update-package)
set(qm_package ${CMAKE_BINARY_DIR}/quillmar-parts-${PROJECT_VERSION}-linux-${qm_package_arch}.tar.gz)
file(WRITE ${qm_package_dir}/VERSION "${PROJECT_VERSION}\n")
add_custom_command(
  OUTPUT ${qm_package}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quillmar-parts> $<TARGET_FILE:quillmar-import> ${qm_package_dir}
  COMMAND ${CMAKE_COMMAND} -E chdir ${qm_package_dir}
          ${CMAKE_COMMAND} -E tar czf ${qm_package} VERSION quillmar-parts quillmar-import
  DEPENDS quillmar-parts quillmar-import ${qm_package_dir}/VERSION
  COMMENT "Packing the update package ${qm_package}"
  VERBATIM)
add_custom_target(update-package DEPENDS ${qm_package})
