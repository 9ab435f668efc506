# The page's editor, web/page/edit.js, under node's own test runner, handed
# the core's layout, cells and cell rewrite by a small native program as the
# binding hands them to the page. It needs neither the page nor a browser.
add_executable(kelvorn-edit-core ${CMAKE_CURRENT_LIST_DIR}/edit_core.cpp)
target_link_libraries(kelvorn-edit-core PRIVATE kelvorn_core)
add_test(NAME web_edit COMMAND ${KELVORN_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/edit.test.js)
set_tests_properties(web_edit PROPERTIES
  ENVIRONMENT "KELVORN_EDIT_CORE=$<TARGET_FILE:kelvorn-edit-core>;KELVORN_EXE=$<TARGET_FILE:kelvorn>;KELVORN_DECODE_EXE=$<TARGET_FILE:kelvorn-decode>;KELVORN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  TIMEOUT 300)
