// The whole public interface of zor_dev in one include: the exported classes
// of every subsystem and the host interfaces their signatures use. Link
// zordev::zor_dev (CMake) or zor_dev (pkg-config).
#pragma once

#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/host/host_export.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/host/host_msg.h"
#include "zordev/host/host_types.h"

#include "zordev/zordev_export.h"
#include "zordev/zordev_manager_type.h"

#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_device_grammar_mgr.h"
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_complement.h"
#include "zordev/zordev_flash_diagnosis.h"
#include "zordev/zordev_flash_identify.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_hps_mgr.h"
#include "zordev/zordev_hps_records.h"
#include "zordev/zordev_id_bytes.h"
#include "zordev/zordev_mgr.h"
#include "zordev/zordev_sfdp.h"
