<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Cài đặt tuần tra</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Điểm đặt sẵn</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Tên điểm đặt sẵn</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Thời gian tuần tra</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Tốc độ tuần tra</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Thêm</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Xóa</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Thoát</translation>
    </message>
</context>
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
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD kênh</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD thời gian</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Phát âm thanh camera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Dừng phát âm thanh camera</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Điểm đặt sẵn</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Tuần tra</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Mẫu</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Thu gọn</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>Kênh</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Mở rộng</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Thu phóng</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Lấy nét</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>Khẩu độ</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>Tốc độ PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>Điều khiển PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Tuần tra</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>STT</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Tên lộ trình tuần tra</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Đặt</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Gọi</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Dừng</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Nhắc nhở</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>Cài đặt tuần tra trống, vui lòng thêm điểm đặt sẵn trước!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Điểm đặt sẵn</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Tên điểm đặt sẵn</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Đặt</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Gọi</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Nhắc nhở</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Xóa</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>Số điểm đặt sẵn không được để trống</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>Tên điểm đặt sẵn không được để trống</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Mẫu</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>STT</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Gọi</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Tên mẫu</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Dừng ghi</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Bắt đầu ghi</translation>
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
    <name>TileWall</name>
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
