// The async_spi module object, for the built-in module table.
#pragma once

extern const struct qx_obj_module_t async_spi_module;
