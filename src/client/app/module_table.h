#pragma once

// The modules of the program, one row each. The module libraries sit above
// client_app, so the table is compiled into the program itself (main.cpp)
// and handed to the factory from there. A module type without a row is
// answered with an empty reply.
//
// To add a module: include its header here and add its descriptor, e.g.
//     #include <client/video/LiveWidget.h>   // declares kLiveModule
//     &kLiveModule,
#include <client/common/module_factory.h>

#include <client/avfile/DownloadFile.h>
#include <client/panels/AbsentWidget.h>
#include <client/panels/EncodeWidget.h>
#include <client/panels/HumanoidWidget.h>
#include <client/panels/InvasionWidget.h>
#include <client/panels/LensWidget.h>
#include <client/panels/MdWidget.h>
#include <client/panels/MosaicWidget.h>
#include <client/panels/MultiOsdWidget.h>
#include <client/panels/OsdWidget.h>
#include <client/panels/PlateWidget.h>
#include <client/panels/PvpWidget.h>
#include <client/panels/RetrogradeWidget.h>
#include <client/panels/ScanCodeWidget.h>
#include <client/panels/StayWidget.h>
#include <client/panels/VHideWidget.h>
#include <client/panels/VLostWidget.h>
#include <client/panels/ViolationWidget.h>
#include <client/panels/VirtualLineWidget.h>
#include <client/video/LiveWidget.h>
#include <client/video/PlaybackWidget.h>

#include <vector>

inline std::vector<const module_descriptor *> program_module_table()
{
    return {
        &kLiveModule,      &kPlaybackModule,   &kPlaybackPlainModule,
        &kEncodeModule,    &kLensModule,       &kMosaicModule,
        &kMdModule,        &kOsdModule,        &kMultiOsdModule,
        &kVLostModule,     &kVHideModule,      &kHumanoidModule,
        &kScanCodeModule,  &kRetrogradeModule, &kVirtualLineModule,
        &kAbsentModule,    &kStayModule,       &kInvasionModule,
        &kViolationModule, &kPvpModule,        &kPlateModule,
        &kBackupModule,
        // Rows are added here as their modules land.
    };
}
