# The viewer page that `kelvo view` fills with a model, compiled into kelvo: viewer/build.mjs
# bundles the page's script with three.js (esbuild) and writes the page as a C++ source. It
# needs Node.js and the viewer's npm packages (`npm ci` in viewer/); without them the page is
# empty and `kelvo view` says what is missing. Sets ZEL_VIEWER_PAGE_SOURCE.
find_program(ZEL_NODE NAMES node nodejs)
set(ZEL_VIEWER_DIR ${PROJECT_SOURCE_DIR}/viewer)
set(ZEL_VIEWER_PAGE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/KelvoViewerPage.cpp)
set(ZEL_VIEWER_PAGE_HTML ${CMAKE_CURRENT_BINARY_DIR}/kelvo-viewer.html)
if(ZEL_NODE AND EXISTS ${ZEL_VIEWER_DIR}/node_modules/three/package.json
   AND EXISTS ${ZEL_VIEWER_DIR}/node_modules/esbuild/package.json)
  file(GLOB ZEL_VIEWER_INPUTS CONFIGURE_DEPENDS ${ZEL_VIEWER_DIR}/src/*)
  add_custom_command(
    OUTPUT ${ZEL_VIEWER_PAGE_SOURCE} ${ZEL_VIEWER_PAGE_HTML}
    COMMAND ${ZEL_NODE} ${ZEL_VIEWER_DIR}/build.mjs --html ${ZEL_VIEWER_PAGE_HTML}
            --cpp ${ZEL_VIEWER_PAGE_SOURCE}
    DEPENDS ${ZEL_VIEWER_DIR}/build.mjs ${ZEL_VIEWER_INPUTS} ${ZEL_VIEWER_DIR}/package-lock.json
    WORKING_DIRECTORY ${ZEL_VIEWER_DIR}
    COMMENT "Bundling the viewer page with three.js"
    VERBATIM)
else()
  message(STATUS "kelvo view: Node.js or the viewer's npm packages (npm ci in viewer/) not found; "
                 "kelvo is built without its viewer page")
  set(ZEL_VIEWER_EMPTY_PAGE "// No viewer page: Node.js or viewer/node_modules was missing.
#include \"KelvoViewerPage.h\"
const char* const KELVO_VIEWER_MODEL = \"\";
const char* const KELVO_VIEWER_TITLE = \"\";
const unsigned char* KelvoViewerPage(std::size_t& size) {
    size = 0;
    return nullptr;
}
")
  file(CONFIGURE OUTPUT ${ZEL_VIEWER_PAGE_SOURCE} CONTENT "${ZEL_VIEWER_EMPTY_PAGE}")
endif()
