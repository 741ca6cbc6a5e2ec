# velmora_add_test(NAME name SOURCES ... LIBS ...)
# Registers a Qt Test executable with CTest. Every test runs offscreen with a private
# configuration and runtime folder, so nothing touches the user's own installation. Test
# executables land in build/tests; VELMORA_TEST_BIN names build/bin, where the programs and
# cassa-admin the tests start are.
function(velmora_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(priv ${CMAKE_BINARY_DIR}/test-home/${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMORA_CONFIG_DIR=${priv}/config;VELMORA_RUNTIME_DIR=${priv}/run;XDG_CONFIG_HOME=${priv}/xdg;VELMORA_TEST_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()

# Runs the test NAME again as NAME_SUFFIX with its archives on the PostgreSQL server that
# VELMORA_PG_CONNINFO names (the test fixture puts Ledora and LedoraStorico there), label
# postgresql, with the further environment variables given after SUFFIX (VAR=value). Without a
# server it is skipped, unless VELMORA_PG_REQUIRED=1.
function(velmora_test_on_server NAME SUFFIX)
  set(priv ${CMAKE_BINARY_DIR}/test-home/${NAME}_${SUFFIX})
  get_test_property(${NAME} TIMEOUT timeout)
  add_test(NAME ${NAME}_${SUFFIX}
           COMMAND sh -c "if [ -z \"$VELMORA_PG_CONNINFO\" ] && [ \"$VELMORA_PG_REQUIRED\" != 1 ]; then echo 'nessun server PostgreSQL: VELMORA_PG_CONNINFO'; exit 77; fi; exec \"$0\" \"$@\"" $<TARGET_FILE:${NAME}>)
  set_tests_properties(${NAME}_${SUFFIX} PROPERTIES
    TIMEOUT ${timeout}
    SKIP_RETURN_CODE 77
    LABELS postgresql
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMORA_TEST_ENGINE=postgresql;VELMORA_CONFIG_DIR=${priv}/config;VELMORA_RUNTIME_DIR=${priv}/run;XDG_CONFIG_HOME=${priv}/xdg;VELMORA_TEST_BIN=${CMAKE_BINARY_DIR}/bin;${ARGN}")
endfunction()

# Runs the test NAME a second time on the server (NAME_pg, see velmora_test_on_server); NAME
# gets the label sqlite.
function(velmora_test_on_both_engines NAME)
  velmora_test_on_server(${NAME} pg)
  set_property(TEST ${NAME} APPEND PROPERTY LABELS sqlite)
endfunction()
