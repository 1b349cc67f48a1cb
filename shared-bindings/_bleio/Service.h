// _bleio.Service and the port operations behind it.
#pragma once

#include "ports/zephyr-tn/common-hal/_bleio/Service.h"

extern const qx_obj_type_t bleio_service_type;

// A local service over `characteristic_list` (the workflow passes static lists).
void _common_hal_bleio_service_construct(bleio_service_obj_t* self, bleio_uuid_obj_t* uuid, bool is_secondary,
                                         qx_obj_t characteristic_list);
void common_hal_bleio_service_construct(bleio_service_obj_t* self, bleio_uuid_obj_t* uuid, bool is_secondary);
void common_hal_bleio_service_from_remote_service(bleio_service_obj_t* self, bleio_connection_obj_t* connection,
                                                  bleio_uuid_obj_t* uuid, uint16_t start_handle, uint16_t end_handle);
void common_hal_bleio_service_deinit(bleio_service_obj_t* self);
bool common_hal_bleio_service_deinited(const bleio_service_obj_t* self);
