<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Đóng</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Hiển thị quy tắc và kết quả thông minh AI</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ẩn quy tắc và kết quả thông minh AI</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Bắt đầu đàm thoại</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Dừng đàm thoại</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Không thể bắt đầu đàm thoại</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Phát âm thanh camera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Dừng phát âm thanh camera</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Chụp ảnh thành công</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Chụp ảnh thất bại</translation>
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
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Hiển thị quy tắc và kết quả thông minh AI</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ẩn quy tắc và kết quả thông minh AI</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Phát âm thanh camera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Dừng phát âm thanh camera</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Chụp ảnh thành công</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Chụp ảnh thất bại</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Lưu lượng</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Tổng</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Biển số</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Hủy phóng to</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Điều khiển PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Hiển thị quy tắc và kết quả thông minh AI</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ẩn quy tắc và kết quả thông minh AI</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Chụp ảnh</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Bắt đầu đàm thoại</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Dừng đàm thoại</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Phát âm thanh camera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Dừng phát âm thanh camera</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Xua đuổi một chạm</translation>
    </message>
</context>
</TS>
