#pragma once

// The whole public API of libvelloro, installed as <velloro/velloro.h>: the runtime a program
// makes first, the static entry and its sign-in methods, the signed-in client with its services
// (object database with database objects, rooms with connections and messages, error log,
// player analytics, game files, pay vault, partner pay), errors, values, settings and the stage
// handle, and where a devserver on this machine answers.

#include "bridge/Arg.h"
#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/ClientSettings.h"
#include "bridge/Connection.h"
#include "bridge/DatabaseObject.h"
#include "bridge/ErrorLog.h"
#include "bridge/GameFS.h"
#include "bridge/LocalBackend.h"
#include "bridge/Message.h"
#include "bridge/Multiplayer.h"
#include "bridge/PartnerPay.h"
#include "bridge/PayVault.h"
#include "bridge/PlayerInsight.h"
#include "bridge/PopupHost.h"
#include "bridge/RoomInfo.h"
#include "bridge/RoomLimits.h"
#include "bridge/SimpleGameFS.h"
#include "bridge/StageView.h"
#include "bridge/Value.h"
#include "bridge/VaultItem.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/generated/VelloroRegistrationError.h"
#include "utils/velloro/Runtime.h"
#include "utils/velloro/Velloro.h"

/// The client library of the game backend: every name of its API.
namespace velloro {}
