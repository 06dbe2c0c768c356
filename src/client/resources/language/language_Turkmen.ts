<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tk">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Ýap</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Emeli aňyň akylly düzgünlerini we netijelerini görkez</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Emeli aňyň akylly düzgünlerini we netijelerini gizle</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Sesli gepleşigi başlat</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Sesli gepleşigi togta</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Sesli gepleşigi başlatmak başartmady</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Kameranyň sesini goýber</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Kameranyň sesini togta</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Surat alyndy</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Surat alyp bolmady</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Wideo</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Tassykla</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Ýatyr</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Emeli aňyň akylly düzgünlerini we netijelerini görkez</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Emeli aňyň akylly düzgünlerini we netijelerini gizle</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Kameranyň sesini goýber</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Kameranyň sesini togta</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Surat alyndy</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Surat alyp bolmady</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Akym</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Jemi</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Awtoulag belgisi</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Ulaltmagy ýatyr</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>PTZ dolandyryşy</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Emeli aňyň akylly düzgünlerini we netijelerini görkez</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Emeli aňyň akylly düzgünlerini we netijelerini gizle</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Surata al</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Sesli gepleşigi başlat</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Sesli gepleşigi togta</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Kameranyň sesini goýber</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Kameranyň sesini togta</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Bir basyşda kowmak</translation>
    </message>
</context>
</TS>
