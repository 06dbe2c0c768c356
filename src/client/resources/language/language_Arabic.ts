<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>إعدادات الدورية</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>إعداد مسبق</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>اسم الإعداد المسبق</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>وقت الدورية</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>سرعة الدورية</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>إضافة</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>خروج</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>开启语音对讲</source>
        <translation>بدء التحدث الصوتي</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>إيقاف التحدث الصوتي</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>فشل بدء التحدث الصوتي</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>إيقاف تشغيل صوت الكاميرا</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>فيديو</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>تأكيد</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>إلغاء</translation>
    </message>
</context>
<context>
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD القناة</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD الوقت</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>إيقاف تشغيل صوت الكاميرا</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>إعداد مسبق</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>الدورية</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>النمط</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>طي</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>القناة</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>توسيع</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>تكبير/تصغير</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>التركيز</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>فتحة العدسة</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>سرعة PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>التحكم في PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>الدورية</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>الرقم</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>اسم مسار الدورية</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>تعيين</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>استدعاء</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>تنبيه</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>إعدادات الدورية فارغة، يرجى إضافة الإعدادات المسبقة أولاً!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>إعداد مسبق</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>اسم الإعداد المسبق</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>تعيين</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>استدعاء</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>تنبيه</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>مسح</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>لا يمكن أن يكون رقم الإعداد المسبق فارغًا</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>لا يمكن أن يكون اسم الإعداد المسبق فارغًا</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>النمط</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>الرقم</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>استدعاء</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>اسم مسار النمط</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>إيقاف التسجيل</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>بدء التسجيل</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>التدفق</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>الإجمالي</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>لوحة الترخيص</translation>
    </message>
</context>
<context>
    <name>TileWall</name>
    <message>
        <source>抓图成功</source>
        <translation>تم الالتقاط بنجاح</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>فشل الالتقاط</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>إلغاء التكبير</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>التحكم في PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>عرض قواعد ونتائج الذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>إخفاء قواعد ونتائج الذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>التقاط</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>بدء التحدث الصوتي</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>إيقاف التحدث الصوتي</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>إيقاف تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>إبعاد بنقرة واحدة</translation>
    </message>
</context>
</TS>
