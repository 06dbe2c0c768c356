<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Devriye ayarı</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Ön ayar</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Ön ayar adı</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Devriye süresi</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Devriye hızı</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Ekle</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Sil</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Çıkış</translation>
    </message>
</context>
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
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>Kanal OSD</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>Zaman OSD</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Kamera sesini oynat</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Kamera sesini durdur</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Ön ayar</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Devriye</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Desen</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Daralt</translation>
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
        <translation>Genişlet</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Yakınlaştırma</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Odak</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>İris</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>PTZ hızı</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>PTZ kontrolü</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Devriye</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Devriye yolu adı</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Ayarla</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Çağır</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Durdur</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Bilgi</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>Devriye ayarı boş, lütfen önce ön ayar ekleyin!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Ön ayar</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Ön ayar adı</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Ayarla</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Çağır</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Bilgi</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Temizle</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>Ön ayar numarası boş olamaz</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>Ön ayar adı boş olamaz</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Desen</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Çağır</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Desen yolu adı</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Kaydı durdur</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Kaydı başlat</translation>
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
    <name>TileWall</name>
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
