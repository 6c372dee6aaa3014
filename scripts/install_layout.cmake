# Lays out a dedicated host's install folder from the sample data:
#   cmake -DSOURCE=<data folder> -DTARGET=<install folder> -DWORLD_DAT=<kn_world_dat> -P install_layout.cmake
# The game data, "kestrane/cres.dll" (the string table), "resource.txt" and
# "kestrane/worlds/<name>.dat" (the sample world in the binary world-file
# layout) for each name of the default map rotation. The worlds sit in the
# "kestrane" resource tree, where the engine finds "worlds/<name>" and the
# server's path cache its "kestrane/worlds/<name>.AI" beside the world file.
set(KN_DEFAULT_ROTATION antarctica argentina chechnya colombia lima mexico nafrica quebec schinasea
  srilanka tunnel uganda usa)
file(MAKE_DIRECTORY ${TARGET}/kestrane/worlds)
file(COPY ${SOURCE}/kestrane/ DESTINATION ${TARGET}/kestrane)
file(COPY_FILE ${SOURCE}/strings.txt ${TARGET}/kestrane/cres.dll ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOURCE}/resource.txt ${TARGET}/resource.txt ONLY_IF_DIFFERENT)
set(worlds ${TARGET}/kestrane/worlds)
execute_process(COMMAND ${WORLD_DAT} ${SOURCE}/worlds/sample.world ${worlds}/sample.dat.new RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the sample world's file could not be written")
endif()
foreach(name ${KN_DEFAULT_ROTATION})
  file(COPY_FILE ${worlds}/sample.dat.new ${worlds}/${name}.dat ONLY_IF_DIFFERENT)
  # An install laid out before kept its worlds beside "kestrane".
  file(REMOVE ${TARGET}/worlds/${name}.dat)
endforeach()
file(REMOVE ${worlds}/sample.dat.new)
if(IS_DIRECTORY ${TARGET}/worlds)
  file(GLOB left ${TARGET}/worlds/*)
  if(NOT left)
    file(REMOVE_RECURSE ${TARGET}/worlds)
  endif()
endif()
