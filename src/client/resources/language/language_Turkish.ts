<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Kapat</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Yapay zekâ akıllı kurallarını ve sonuçlarını göster</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Yapay zekâ akıllı kurallarını ve sonuçlarını gizle</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Sesli konuşmayı başlat</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Sesli konuşmayı durdur</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Sesli konuşma başlatılamadı</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Kamera sesini oynat</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Kamera sesini durdur</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Yakalama başarılı</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Yakalama başarısız</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Onayla</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>İptal</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Yapay zekâ akıllı kurallarını ve sonuçlarını göster</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Yapay zekâ akıllı kurallarını ve sonuçlarını gizle</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Kamera sesini oynat</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Kamera sesini durdur</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Yakalama başarılı</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Yakalama başarısız</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Akış</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Toplam</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Plaka</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Büyütmeyi iptal et</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>PTZ kontrolü</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Yapay zekâ akıllı kurallarını ve sonuçlarını göster</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Yapay zekâ akıllı kurallarını ve sonuçlarını gizle</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Yakala</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Sesli konuşmayı başlat</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Sesli konuşmayı durdur</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Kamera sesini oynat</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Kamera sesini durdur</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Tek tıkla uzaklaştır</translation>
    </message>
</context>
</TS>
