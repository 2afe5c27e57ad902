# cmake -DSOURCE_DIR=<repository> -P HarvoLayerCheck.cmake
#
# The layers' include rule, checked: a folder includes project headers only
# from itself and the layers below it, and no core folder includes Qt. A
# static library alone does not keep a lower layer from a higher one, since
# inline and template code in a header links wherever it is included.
cmake_minimum_required(VERSION 3.25)

# Each folder, then the folders it may include from besides itself.
set(layers
    "wire|"
    "storage|wire"
    "shell/document|storage wire"
    "transport|shell/document storage wire"
    "messages|transport shell/document storage wire"
    "shell/switch|shell/document storage wire"
    "controls|shell/document storage wire"
    "screens|controls shell/document storage wire"
    "shell/frame|screens controls shell/switch shell/document storage wire"
    "server|wire")
set(core wire storage shell/document transport messages shell/switch server)

set(problems "")
foreach(entry IN LISTS layers)
    string(REGEX MATCH "^([^|]+)[|](.*)$" parts "${entry}")
    set(folder ${CMAKE_MATCH_1})
    string(REPLACE " " ";" allowed "${CMAKE_MATCH_2}")
    list(APPEND allowed ${folder})
    file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${file} includes REGEX "^#include [\"<]")
        foreach(line IN LISTS includes)
            file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
            if(line MATCHES "^#include \"(.+)/[^/]+\"")
                if(NOT CMAKE_MATCH_1 IN_LIST allowed)
                    list(APPEND problems "${shown}: ${line}")
                endif()
            elseif(folder IN_LIST core AND line MATCHES "^#include <Q")
                list(APPEND problems "${shown}: ${line} (core code stays free of Qt)")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
