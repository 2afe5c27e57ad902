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
    "server/warehouse|wire"
    "server/engines/sqlite|server/warehouse wire"
    "server/engines/postgres|server/warehouse wire"
    "server/soap|server/warehouse wire"
    "server/service|server/soap server/engines/sqlite server/engines/postgres server/warehouse wire"
    "server/http|server/service server/soap server/warehouse wire"
    "server/exchange|server/engines/sqlite server/engines/postgres server/warehouse wire"
    "server/sheet|server/engines/sqlite server/warehouse wire"
    "server/admin|server/http server/service server/soap server/exchange server/engines/sqlite server/engines/postgres server/warehouse wire"
    "server|server/admin server/sheet server/exchange server/http server/service server/soap server/engines/sqlite server/engines/postgres server/warehouse wire")
set(core wire storage shell/document transport messages shell/switch server/warehouse
    server/engines/sqlite server/engines/postgres server/soap server/service server/http
    server/exchange server/sheet server/admin server)

set(problems "")
foreach(entry IN LISTS layers)
    string(REGEX MATCH "^([^|]+)[|](.*)$" parts "${entry}")
    set(folder ${CMAKE_MATCH_1})
    string(REPLACE " " ";" allowed "${CMAKE_MATCH_2}")
    list(APPEND allowed ${folder})
    list(APPEND checked "${folder}|")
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

# A server file in a folder of its own that the table does not name would
# escape the rule.
file(GLOB_RECURSE server_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/server/*.h
     ${SOURCE_DIR}/server/*.cpp)
foreach(file IN LISTS server_files)
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT "${folder}|" IN_LIST checked)
        list(APPEND problems "${file}: server/ folder missing from the layer table")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
