<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>تنظیمات گشت‌زنی</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>پیش‌تنظیم</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>نام پیش‌تنظیم</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>زمان گشت‌زنی</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>سرعت گشت‌زنی</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>افزودن</translation>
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
        <translation>بستن</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>开启语音对讲</source>
        <translation>شروع مکالمه صوتی</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>توقف مکالمه صوتی</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>شروع مکالمه صوتی ناموفق بود</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>پخش صدای دوربین</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>توقف پخش صدای دوربین</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>ویدیو</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>تأیید</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>لغو</translation>
    </message>
</context>
<context>
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD کانال</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD زمان</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>پخش صدای دوربین</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>توقف پخش صدای دوربین</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>پیش‌تنظیم</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>گشت‌زنی</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>الگو</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>جمع کردن</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>کانال</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>باز کردن</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>زوم</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>فوکوس</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>دیافراگم</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>سرعت PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>کنترل PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>گشت‌زنی</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>شماره</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>نام مسیر گشت‌زنی</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>تنظیم</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>فراخوانی</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>توقف</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>یادآوری</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>تنظیمات گشت‌زنی خالی است، ابتدا پیش‌تنظیم‌ها را اضافه کنید!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>پیش‌تنظیم</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>نام پیش‌تنظیم</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>تنظیم</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>فراخوانی</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>یادآوری</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>پاک کردن</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>شماره پیش‌تنظیم نمی‌تواند خالی باشد</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>نام پیش‌تنظیم نمی‌تواند خالی باشد</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>الگو</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>شماره</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>فراخوانی</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>نام مسیر الگو</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>توقف ضبط</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>شروع ضبط</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>جریان</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>مجموع</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>پلاک</translation>
    </message>
</context>
<context>
    <name>TileWall</name>
    <message>
        <source>抓图成功</source>
        <translation>عکس‌برداری موفق بود</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>عکس‌برداری ناموفق بود</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>لغو بزرگ‌نمایی</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>کنترل PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>نمایش قوانین و نتایج هوش مصنوعی</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>پنهان کردن قوانین و نتایج هوش مصنوعی</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>عکس‌برداری</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>شروع مکالمه صوتی</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>توقف مکالمه صوتی</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>پخش صدای دوربین</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>توقف پخش صدای دوربین</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>دور کردن با یک کلیک</translation>
    </message>
</context>
</TS>
