# Installation like a desktop application: the programs and cassa-admin into bin, the help
# beside them where Settings::helpFile() looks for it, one .desktop file per program and the
# suite's icon. Only the programs that are built are installed.
include(GNUInstallDirs)

set(VELMORA_PROGRAMS menu giroconto stampacolonne chiusura fusione cassa-admin)
foreach(program ${VELMORA_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/share/help/velmora.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/help)
install(FILES ${CMAKE_SOURCE_DIR}/share/icons/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# A .desktop file names its program by absolute path, so the entry starts the installed
# program whatever the user's PATH holds. The path is known only when installing (--prefix may
# change it then): the file is written from its template into the build tree as the install
# begins, then installed by an ordinary install rule, so install_manifest.txt lists it and an
# uninstall from the manifest removes it.
set(VELMORA_DESKTOP_menu "Velmora - Menu Generale|Menu generale del libro cassa dell'agenzia")
set(VELMORA_DESKTOP_giroconto "Giro/Conto Finanziario|Registrazione dei giroconti finanziari")
set(VELMORA_DESKTOP_stampacolonne "Stampa colonne|Stampa delle righe delle colonne di cassa")
set(VELMORA_DESKTOP_chiusura "Chiusura Giornata di Cassa|Chiusura della giornata di cassa")
set(VELMORA_DESKTOP_fusione
    "Fusione casse secondarie|Fusione degli archivi delle casse secondarie nella principale")
set(VELMORA_DESKTOP_STAGE ${CMAKE_BINARY_DIR}/desktop)
foreach(program menu giroconto stampacolonne chiusura fusione)
  if(TARGET ${program})
    string(REPLACE "|" ";" entry "${VELMORA_DESKTOP_${program}}")
    list(GET entry 0 name)
    list(GET entry 1 comment)
    set(staged ${VELMORA_DESKTOP_STAGE}/velmora-${program}.desktop)
    install(CODE "
      set(VELMORA_DESKTOP_NAME \"${name}\")
      set(VELMORA_DESKTOP_COMMENT \"${comment}\")
      set(VELMORA_DESKTOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
      configure_file(\"${CMAKE_SOURCE_DIR}/share/applications/velmora-program.desktop.in\"
                     \"${staged}\" @ONLY)
    ")
    install(FILES ${staged} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
endforeach()

if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_test(NAME install_desktop
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
endif()
