# The page's "Watch the pedals" part in headless Chromium, against the Web
# MIDI stand-in's device sweeping its pedals; its lines compared with what
# the monitor of kelvorn-midi --monitor says of the same messages, told by
# a small native program.
add_executable(kelvorn-monitor-core ${CMAKE_CURRENT_LIST_DIR}/monitor_core.cpp)
target_link_libraries(kelvorn-monitor-core PRIVATE kelvorn_midi)
add_test(NAME web_pedals COMMAND ${KELVORN_NODE} ${CMAKE_CURRENT_LIST_DIR}/pedals.test.js)
set_tests_properties(web_pedals PROPERTIES
  ENVIRONMENT "${web_test_env};KELVORN_MONITOR_CORE=$<TARGET_FILE:kelvorn-monitor-core>"
  SKIP_RETURN_CODE 77 TIMEOUT 600 RESOURCE_LOCK chromium)
