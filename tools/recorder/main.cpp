// The stand-in recorder: its stream protocol side, and its HTTP/JSON API
// side when that is built in.
#include "recorder_media.h"
#include "recorder_options.h"
#include "recorder_server.h"

#ifdef LUMI_RECORDER_HAS_API
#include "recorder_api.h"
#endif

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifdef LUMI_RECORDER_HAS_API
    if (!start_recorder_api(&app, app.arguments())) {
        fprintf(stderr, "lumi_recorder: the HTTP/JSON API side did not start.\n");
        return 2;
    }
#endif
    recorder_options options;
    QString error;
    bool help = false;
    if (!options.parse(app.arguments(), &error, &help)) {
        fprintf(stderr, "lumi_recorder: %s\n%s", qPrintable(error),
                qPrintable(recorder_options::help_text()));
        return 2;
    }
    if (help) {
        printf("%s", qPrintable(recorder_options::help_text()));
        return 0;
    }
    recorder_media media;
    const QString dir =
        options.media_dir.isEmpty() ? recorder_media::default_dir() : options.media_dir;
    if (!media.load(dir, &error)) {
        fprintf(stderr, "lumi_recorder: %s\n", qPrintable(error));
        return 1;
    }
    recorder_server server(options, media);
    if (!server.listen()) {
        fprintf(stderr, "lumi_recorder: cannot listen on %s:%d\n", qPrintable(options.host),
                int(options.port));
        return 1;
    }
    printf("lumi_recorder: stream protocol on %s:%d\n", qPrintable(options.host),
           int(server.port()));
    fflush(stdout);
    return app.exec();
}
