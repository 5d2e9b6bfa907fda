# The page (ui/) is built with its bundler and packed into a C++ source of Brotli-compressed
# assets at build time. Unlike the other generated sources this one does not join the core
# library: only the window program (target `zarilon`) carries the page.

find_program(ZARILON_NODE node)
set(ui_dir "${PROJECT_SOURCE_DIR}/ui")
set(ui_out_dir "${CMAKE_BINARY_DIR}/ui-dist")
set(ZARILON_PAGE_ASSETS_SOURCE "${CMAKE_BINARY_DIR}/generated/ui_assets.cpp")
set(ui_vite "${ui_dir}/node_modules/vite/bin/vite.js")
if(NOT ZARILON_NODE OR NOT EXISTS "${ui_vite}")
  message(WARNING "The page's bundler is not installed (node and ui/node_modules): run scripts/setup "
                  "before building the window program.")
endif()

file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS "${ui_dir}/src/*" "${ui_dir}/public/*")
list(APPEND ui_inputs "${ui_dir}/index.html" "${ui_dir}/vite.config.js" "${ui_dir}/package.json"
     "${ui_dir}/package-lock.json")

add_custom_command(
  OUTPUT "${ui_out_dir}/index.html"
  COMMAND ${CMAKE_COMMAND} -E env "ZARILON_UI_OUT_DIR=${ui_out_dir}" "ZARILON_SITE_HOST=${ZARILON_SITE_HOST}"
          "ZARILON_APP_ID=${ZARILON_APP_ID}" "npm_package_version=${ZARILON_VERSION}"
          "${ZARILON_NODE}" "${ui_vite}" build --logLevel warn
  WORKING_DIRECTORY "${ui_dir}"
  DEPENDS ${ui_inputs}
  COMMENT "Building the page"
  VERBATIM)

add_custom_command(
  OUTPUT "${ZARILON_PAGE_ASSETS_SOURCE}"
  COMMAND zarilon-asset-packer "${ui_out_dir}" "${ZARILON_PAGE_ASSETS_SOURCE}" "${PROJECT_SOURCE_DIR}/icons/32x32.png"
  DEPENDS zarilon-asset-packer "${ui_out_dir}/index.html" "${PROJECT_SOURCE_DIR}/icons/32x32.png"
  COMMENT "Packing the page assets"
  VERBATIM)
