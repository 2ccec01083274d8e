# The Windows package: cmake --build build/windows --target package gives
# korvel-<version>-win64.zip with the player, its hook library and guard, the README,
# the documentation and the example scripts, in one folder.
install(FILES $<TARGET_FILE:korvel> $<TARGET_FILE:kvhook> $<TARGET_FILE:kvguard> DESTINATION .)
# The author's tools: the checker and the dry run (the recorder and the coordinate
# picker are korvel.exe /record and korvel.exe /spy).
install(FILES $<TARGET_FILE:korvel-check> $<TARGET_FILE:korvel-dry-run> DESTINATION .)
install(FILES README.md DESTINATION .)
install(DIRECTORY docs/ DESTINATION docs)
install(DIRECTORY examples/ DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR Korvel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Script-driven demonstration and tutorial player for the Windows desktop")
set(CPACK_PACKAGE_FILE_NAME "korvel-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
