# kovrel_public_forms(TARGET)
# A widget that inherits its generated form class (ui_*.h) makes that header part of its own
# interface. AUTOUIC writes it to <autogen>/include, or to include_<CONFIG> with a
# multi-config generator; this hands the right folder to the target's users.
function(kovrel_public_forms target)
    set(autogen ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen)
    set_target_properties(${target} PROPERTIES AUTOGEN_BUILD_DIR ${autogen})
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(multi_config)
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${autogen}/include_$<CONFIG>>)
    else()
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${autogen}/include>)
    endif()
endfunction()
