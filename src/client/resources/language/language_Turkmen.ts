<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tk">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Patrul sazlamasy</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Öňünden sazlama</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Öňünden sazlamanyň ady</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Patrul wagty</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Patrul tizligi</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Goş</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Poz</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Çyk</translation>
    </message>
</context>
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
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>Kanal OSD</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>Wagt OSD</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Kameranyň sesini goýber</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Kameranyň sesini togta</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Öňünden sazlama</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Patrul</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Nusga</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Ýygna</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>Kanal</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Giňelt</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Ulaltmak</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Fokus</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>Diafragma</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>PTZ tizligi</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>PTZ dolandyryşy</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Patrul</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>№</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Patrul ýolunyň ady</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Sazla</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Çagyr</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Togta</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Duýduryş</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>Patrul sazlamasy boş, ilki bilen öňünden sazlamalary goşuň!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Öňünden sazlama</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Öňünden sazlamanyň ady</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Sazla</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Çagyr</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Duýduryş</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Arassala</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>Öňünden sazlamanyň belgisi boş bolup bilmez</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>Öňünden sazlamanyň ady boş bolup bilmez</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Nusga</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>№</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Çagyr</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Nusga ýolunyň ady</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Ýazgyny togta</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Ýazgyny başlat</translation>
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
    <name>TileWall</name>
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
