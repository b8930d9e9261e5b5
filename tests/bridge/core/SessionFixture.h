/*
 * Gives session tests a configured client library without network or real popups. SetUp hands a
 * fake transport and a fake popup host to the static entry point; the test then starts a call with
 * the callbacks made here, answers the recorded post or popup itself, and reads the outcome from
 * the fixture's members. TearDown undoes the static configuration, which would otherwise carry
 * over into the next test.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeTransport.h"
#include "Minilogo.h"
#include "bridge/Client.h"
#include "bridge/PopupHost.h"
#include "bridge/generated/VelloroError.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace velloro::testing {

// The static entry point configured on a fake transport, with a stage and a detached sprite,
// and the outcome of the callbacks that a test hands out.
class SessionFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ClientSettings settings;
        settings.apiBaseUrl = "http://127.0.0.1:8180/api";
        settings.staticFileHost = "static.test";
        settings.facebookPopupHost = "popup.test";
        settings.clientAPI = "zor-test";
        settings.transport = transport;
        settings.popupHost = popupHost;
        Velloro::configure(settings);
        // The flag is static state, so it is set again for each test, whatever an earlier one left
        // behind.
        Minilogo::setShowLogo(true);
        stage = std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);
        onStage = stage->addChild(std::make_shared<platform::display::Sprite>());
        detached = std::make_shared<platform::display::Sprite>();
    }
    void TearDown() override {
        // Replaces the settings that share ownership of the fake transport and popup host with
        // default ones.
        Velloro::configure(ClientSettings());
        // The recorded posts hold their completions, which may hold the transport again.
        transport->posts.clear();
    }

    // The callbacks capture this, so they must not run after the fixture is gone. A second result
    // overwrites client.
    ClientCallback clientCallback() {
        return [this](std::shared_ptr<Client> c) { client = std::move(c); };
    }
    FacebookClientCallback facebookCallback() {
        return [this](std::shared_ptr<Client> c, const std::string& facebookId) {
            client = std::move(c);
            facebookUserId = facebookId;
        };
    }
    // Errors are appended as copies, so a test can also check how many arrived.
    ErrorCallback errorCallback() {
        return [this](const VelloroError& e) { errors.push_back(e); };
    }

    class FakePopupHost : public PopupHost {
      public:
        bool openFormPost(const std::string& url, const std::string& window,
                          const FormFields& fields) override {
            openedUrl = url;
            openedWindow = window;
            openedFields = fields;
            return true;
        }
        // Stores the handler without calling it; the test plays the popup's part by invoking
        // receiver.
        void openReceiver(const std::string& name, OnSignIn onSignIn) override {
            receiverName = name;
            receiver = std::move(onSignIn);
        }
        std::string field(const std::string& name) const {
            for (const auto& [key, value] : openedFields) {
                if (key == name)
                    return value;
            }
            // A marker instead of an empty string tells a field that was not sent from one sent
            // empty.
            return "<absent>";
        }
        std::string openedUrl;
        std::string openedWindow;
        FormFields openedFields;
        std::string receiverName;
        OnSignIn receiver;
    };

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<FakePopupHost> popupHost = std::make_shared<FakePopupHost>();
    std::shared_ptr<platform::display::Stage> stage;
    std::shared_ptr<platform::display::Sprite> onStage;
    std::shared_ptr<platform::display::Sprite> detached;
    std::shared_ptr<Client> client;
    std::string facebookUserId;
    std::vector<VelloroError> errors;
};

}  // namespace velloro::testing
