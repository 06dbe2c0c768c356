// The stand-in recorder: its stream protocol side, and its HTTP/JSON API
// side when that is built in.
#include "recorder_media.h"
#include "recorder_options.h"
#include "recorder_server.h"
#include "rtsp_options.h"
#include "rtsp_server.h"

#ifdef LUMI_RECORDER_HAS_API
#include "recorder_api.h"
#endif

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Every option is read before anything listens: --help and a bad option
    // open nothing.
    recorder_options options;
    rtsp_options rtsp;
    QString error;
    bool help = false;
    if (!options.parse(rtsp_options::without_rtsp_args(app.arguments()), &error, &help) ||
        !rtsp.parse(app.arguments(), &error)) {
        fprintf(stderr, "lumi_recorder: %s\n%s%s", qPrintable(error),
                qPrintable(recorder_options::help_text()), qPrintable(rtsp_options::help_text()));
        return 2;
    }
    if (help) {
        printf("%s%s", qPrintable(recorder_options::help_text()),
               qPrintable(rtsp_options::help_text()));
        return 0;
    }
#ifdef LUMI_RECORDER_HAS_API
    if (!start_recorder_api(&app, app.arguments())) {
        fprintf(stderr, "lumi_recorder: the HTTP/JSON API side did not start.\n");
        return 2;
    }
#endif
    recorder_media media;
    const QString dir =
        options.media_dir.isEmpty() ? recorder_media::default_dir() : options.media_dir;
    if (!media.load(dir, &error)) {
        fprintf(stderr, "lumi_recorder: %s\n", qPrintable(error));
        return 1;
    }
    if (options.sub_as_main)
        media.use_main_for_sub();
    // Nobody in this process reads the kept events and frames: a long run
    // would only grow by them.
    options.kept_events = 0;
    options.kept_frames = 0;
    recorder_server server(options, media);
    if (!server.listen()) {
        fprintf(stderr, "lumi_recorder: cannot listen on %s:%d\n", qPrintable(options.host),
                int(options.port));
        return 1;
    }
    printf("lumi_recorder: stream protocol on %s:%d\n", qPrintable(options.host),
           int(server.port()));
    rtsp.media_dir = dir;
    rtsp_server rtsp_side(rtsp, options, media);
    if (rtsp.enabled) {
        if (!rtsp_side.listen()) {
            fprintf(stderr, "lumi_recorder: cannot listen on %s:%d for RTSP\n",
                    qPrintable(rtsp.host), rtsp.port);
            return 1;
        }
        printf("lumi_recorder: RTSP on %s:%d\n", qPrintable(rtsp.host), int(rtsp_side.port()));
    }
    fflush(stdout);
    return app.exec();
}
