#include "platform/office/engine/ViewSettling.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/engine/OfficeMainThread.h"
#include "platform/office/engine/OfficeSession.h"
#include "platform/office/engine/UnoRuntime.h"

#include <com/sun/star/drawing/framework/AnchorBindingMode.hpp>
#include <com/sun/star/drawing/framework/XConfiguration.hpp>
#include <com/sun/star/drawing/framework/XConfigurationController.hpp>
#include <com/sun/star/drawing/framework/XControllerManager.hpp>
#include <com/sun/star/drawing/framework/XResourceId.hpp>
#include <com/sun/star/frame/XModel.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform::office {

using namespace ::com::sun::star;

namespace {

std::vector<std::string> ResourceNames(const uno::Reference<drawing::framework::XConfiguration>& configuration) {
    std::vector<std::string> names;
    if (!configuration.is()) return names;
    for (const auto& id :
         configuration->getResources(nullptr, rtl::OUString(), drawing::framework::AnchorBindingMode_INDIRECT)) {
        std::string name = lo::ToUtf8(id->getResourceURL());
        for (const auto& anchor : id->getAnchorURLs()) name += " @" + lo::ToUtf8(anchor);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}   // namespace

bool SettleView(OfficeSession& session, const uno::Reference<lang::XComponent>& document) {
    uno::Reference<drawing::framework::XConfigurationController> configuration;
    RunInOfficeMainThread(session, "looking at the document's view", session.Options().callTimeout, [&] {
        uno::Reference<frame::XModel> model(document, uno::UNO_QUERY);
        uno::Reference<drawing::framework::XControllerManager> manager(
            model.is() ? model->getCurrentController() : nullptr, uno::UNO_QUERY);
        if (manager.is()) configuration = manager->getConfigurationController();
    });
    if (!configuration.is()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        // One look at a time on the office's main thread, which goes on with its events between.
        bool settled = false;
        RunInOfficeMainThread(session, "settling the document's view", session.Options().callTimeout, [&] {
            settled =
                !configuration->hasPendingRequests() && ResourceNames(configuration->getCurrentConfiguration()) ==
                                                            ResourceNames(configuration->getRequestedConfiguration());
        });
        if (settled) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string requested, current;
            for (const auto& name : ResourceNames(configuration->getRequestedConfiguration())) requested += " " + name;
            for (const auto& name : ResourceNames(configuration->getCurrentConfiguration())) current += " " + name;
            OutputDebugStringF("office: the document's view did not settle (pending %d; requested%s; current%s)\n",
                               int(configuration->hasPendingRequests()), requested.c_str(), current.c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}   // namespace platform::office
