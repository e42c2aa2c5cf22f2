#pragma once

// The manager fixture with its client-API server started on a free loopback
// port and a framed client connected to it (initialised unless asked not to).

#include "../api/FramedClient.h"
#include "ManagerFixture.h"

#include "api/CmdServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace fixture {

struct ApiFixture : ManagerFixture
{
    FramedClient client;

    // With media: the manager fixture's project; without: an empty project.
    bool Start(bool withMedia, bool initialize = true)
    {
        if (withMedia) {
            Build();
        } else {
            manager = std::make_unique<ProjectManager>();
            project = new Project;
            manager->AdoptProjectForTesting(project);
        }
        if (!manager->StartCmdServer(0) || !client.Connect(manager->GetCmdServer()->serverPort()))
            return false;
        return !initialize
               || Call(QJsonObject{{"cmd", "initialize"}, {"api_version", "1.0.0"}})
                      .value("success")
                      .toBool();
    }

    // The raw reply text of a raw request; "<none>" when none comes.
    QByteArray Raw(const QByteArray& request, int timeoutMs = 30000)
    {
        client.Send(request);
        const auto reply = client.Receive(timeoutMs);
        return reply ? *reply : QByteArray("<none>");
    }

    QJsonObject Call(const QJsonObject& request, int timeoutMs = 60000)
    {
        return QJsonDocument::fromJson(
                   Raw(QJsonDocument(request).toJson(QJsonDocument::Compact), timeoutMs))
            .object();
    }

    // The project's item id as the client API writes it.
    static QString Id(const QUuid& id) { return id.toString(); }
};

} // namespace fixture
